/*
 * Hands callers a ProgramReader behind its interface, built on its own copy of the configuration.
 */
#include "app/program/program_reader.h"
#include "app/program/program_reader_api.h"

std::unique_ptr<ProgramReaderApi> make_program_reader(std::shared_ptr<const RobotConfig> robot,
                                                      const QString& encoding)
{
    return std::make_unique<ProgramReader>(*robot, encoding);
}
