// Mode-based set-up of a Scilab-object channel (on a file, as a TCP master
// that may start its slave, as a TCP master on a port, as the slave) and the
// slave start. Modes: 1 big-endian integers and "xdr" doubles, 2 native.
#ifndef KALIX_UDX_STREAM_H
#define KALIX_UDX_STREAM_H

#include <string>
#include <vector>

#include "udx_sci.h"

// 1 once set up (socket failures show in the error number), 0 for a refused mode.
int udx_init_file(udx_sci_rep* chan, int mode, int fd);
int udx_init_tcp_master_run(udx_sci_rep* chan, int mode, const char* host, const char* folder,
                            const char* program, const char* args, long seconds, long micros);
int udx_init_tcp_master(udx_sci_rep* chan, int mode, const char* host, int port, long seconds, long micros);
int udx_init_tcp_slave(udx_sci_rep* chan, int mode, const char* host, int port);

int udx_init_file_none(udx_sci_rep* chan, int fd);
int udx_init_file_xdrnative(udx_sci_rep* chan, int fd);
int udx_init_tcp_client_none_0(udx_sci_rep* chan, const char* host, const char* folder, const char* program,
                               const char* args, long seconds, long micros);
int udx_init_tcp_client_xdrnative_0(udx_sci_rep* chan, const char* host, const char* folder,
                                    const char* program, const char* args, long seconds, long micros);
int udx_init_tcp_client_none_1(udx_sci_rep* chan, const char* host, int port, long seconds, long micros);
int udx_init_tcp_client_xdrnative_1(udx_sci_rep* chan, const char* host, int port, long seconds,
                                    long micros);
int udx_init_tcp_server_none(udx_sci_rep* chan, const char* host, int port);
int udx_init_tcp_server_xdrnative(udx_sci_rep* chan, const char* host, int port);

// The slave's argument vector: the start command and the target host in
// front of the program when the target is another host, the program alone
// for this host (unless RSREMOTECMD names a start command), then the
// program arguments split at blanks, the host to call back ("localhost"
// for this host, whose master listens on loopback) and the port. Empty
// when a host name cannot be resolved or a piece is too long.
std::vector<std::string> udx_slave_command(const char* folder, const char* program, const char* host,
                                           const char* args, int port);
// Start programs in the background, without a shell; 1, or 0 when nothing
// could be started.
int run_server(const char* folder, const char* program, const char* host, const char* args, int port);
int run_server_local(const char* a, const char* b, const char* c, const char* d, const char* e);
int run_server_pipe(const char* program, int first, int second);
// Runs argv detached; 1, or 0 when the process could not be made.
int udx_spawn_detached(const std::vector<std::string>& argv);

void get_timings(double* user, double* system);

#endif
