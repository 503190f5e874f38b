// NoUnnamedFiles: makes the calling process's file systems refuse unnamed temporary files
// (O_TMPFILE), as vfat, on which many USB sticks come, and some network file systems do. For a
// child process: it cannot be undone.
#pragma once

// false when the refusal cannot be set up here (a processor this filter does not know).
bool refuseUnnamedFiles();
