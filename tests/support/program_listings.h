#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What a controller's mem folder and disk hold for a small cell, as the
// controller writes it (code page 850): a progdata listing with a motion
// program on arm 1 that calls a program listed under a shortened owner name
// (PECA_LONGA~) and waits in a routine of another shortened owner
// (LIB_ESPERA~), a program without Hold, and a motion program on arm 2; a
// memdata listing with the loaded programs; and compiled programs for them.
namespace program_listings {

QByteArray progdata();
QByteArray memdata();
// A progdata listing with no motion program.
QByteArray progdata_without_motion();

// A compiled program that decodes: a property date, variables, a body with
// two comment lines, an assignment and, for each name in `calls`, a call of
// that program (so its identifiers name them).
QByteArray cod(const QByteArray& name, const QList<QByteArray>& calls = {}, const QByteArray& date = "2024-03-01");

// Writes content to path, making the folders it needs.
bool write_file(const QString& path, const QByteArray& content);

// Lays the cell out under root as a controller's disks, with its devices as
// folders "VD:" and "UD:" (or "VD" and "UD" without the colon style): the log
// folder VD:/file, both listings in VD:/mem, and the compiled programs that
// memdata names (PECA_LONGA_A and _B in UD:/CELL/PROG, CELL_MAIN, which calls
// PECA_LONGA_B, in UD:/CELL). False when a file cannot be written.
bool write_cell(const QString& root, bool colon_style = true);

}  // namespace program_listings
