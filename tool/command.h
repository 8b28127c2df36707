// The program's command as main runs it: the tool's run, and in a console
// window that Explorer opened for the run alone, the lines that say where the
// files went and a wait for a key before the window closes.
#pragma once

// Runs run_d88extract on `argv` and returns its exit status. When the host
// says the program runs in a console window of its own
// (host_in_window_of_its_own), the run's output is followed by the full path
// of FILE, or by the error that FILE could not be made in the folder, which
// it names, and that nothing was extracted; after the usage line, by how else
// to start the program; then by "Press any key to close this window." and a
// wait for that key. Anywhere else not a byte is added.
int run_command(int argc, char** argv);
