// OrvCheck: `orvtool check`, the print check of mesh exchange files as they are, unplaced.
#pragma once

#include <string>
#include <vector>

// Checks each file's mesh (its Points and Face4 blocks) and prints a table row per file, then
// the figures of all of them together, one a line. The exit status: 0 when every file was read
// and the whole is printable, 1 otherwise. threads: -1 for one per CPU.
int runOrvCheck(const std::vector<std::string>& files, int threads);
