#include "app/core/clock.h"
#include "app/program/program_reader_api.h"

namespace {

// Stands in until the reader of the controller's program listings exists:
// every reading reports that the running program cannot be shown yet.
class UnavailableProgramReader final : public ProgramReaderApi {
public:
    using ProgramReaderApi::ProgramReaderApi;

    Snapshot read(const QString&) override
    {
        Snapshot snap;
        snap.error = QStringLiteral("Leitura do programa em execução indisponível nesta versão");
        snap.read_at = clock_text(clock_source::current().now());
        return snap;
    }
};

}  // namespace

std::unique_ptr<ProgramReaderApi> make_program_reader(std::shared_ptr<const RobotConfig> robot,
                                                      const QString&)
{
    return std::make_unique<UnavailableProgramReader>(robot->arm);
}
