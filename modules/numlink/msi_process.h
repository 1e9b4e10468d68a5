// The Scilab process: finding, starting, stopping and killing it, the
// private socket folder, and the signal flags.
#ifndef NUMLINK_MSI_PROCESS_H
#define NUMLINK_MSI_PROCESS_H

#include <string>
#include <sys/types.h>

extern pid_t MSI_SCILAB_PID;
extern bool MSIVisComputing;
extern bool MSIVwaskilled;
extern char MSI_portname[2048];
extern int MSI_port;

// 0, or 1 (no Scilab folder), 10 or 11 (SCI not set); program receives the
// start program's path.
int MSI_findscilab(const std::string& packageDir, std::string& program);
// A socket path inside a new private folder (mode 0700); "" when none.
std::string MSI_get_new_name();
// Forks the start program in a process group of its own, its standard
// input and output on /dev/null; 0, or -1 when the fork failed.
int MSI_start_scilab(const std::string& program, const char* const* argv);
// The private folder of the socket (Scilab's temporary folder lives in
// it too); "" when none.
std::string private_folder();
// Closes the channel and removes the socket file and its folder.
int MSI_delete_udx();
// Removes a folder tree without a command interpreter; 0 on success.
int MSI_removeDir(const char* path);
// Ends the Scilab process group: a polite wait up to seconds, then
// SIGTERM, then SIGKILL; the child is reaped.
void MSI_end_scilab(int seconds);

void MSI_install_child_handler();
void MSI_reset_child_handler();
void MSI_install_int_handler();
void MSI_restore_int_handler();
// Flags the handlers set; read and cleared by MSIhandleSignals.
bool MSI_take_child_death();
bool MSI_take_interrupt();

#endif
