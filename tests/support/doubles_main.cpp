// Test doubles for the services that start-up, the main loop, the
// environment and the event polls reach through ZELV_services: each records
// its call in kxmain::gLog ("name;" or "name(arg);") and answers what the
// test set in the kxmain switches.
#include <string>

#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "main/zel_main.h"

namespace kxmain {

// Entries are appended in call order, so a test can compare the whole string to check a sequence.
// Doubles that just answer a query, such as secureKernel, hasMessage or anyClient, leave no entry.
std::string gLog;
// Answers of the doubles.
bool gSecure = false;
// Decides three answers together: whether serverListen succeeds, whether newSwitch gives a switch
// and whether actClient gives a client. anyClient has its own switch, so the two can disagree.
bool gHasClient = false;
bool gAnyClient = false;
long gFeatures = 0;
bool gAck = true;
int gEventsLeft = 0;
bool gHasMessage = false;
bool gChannel = false;
int gChannelAnswer = 0;
int gCommandsLeft = 0;
// Compared with the commands still left, not with those already run; a negative value turns the
// quit off.
int gQuitAfterCommands = -1;
std::string gLibpath;
bool gHasLibpath = false;
// Error codes raised by the reading doubles (0: none); file k raises
// gFileErrors[k].
int gSysinitError = 0;
int gUserinitError = 0;
// Indexed by the order of readFile calls, not by file name; from the ninth file on no error is
// raised.
int gFileErrors[8] = {0};
int gFileIndex = 0;
int gCommandError = 0;
std::string gSent;
long gArithStack = 0;

void log(const std::string& s) { gLog += s + ";"; }

// A non-null client pointer that is never dereferenced.
MCLT_client* fakeClient() {
    // The address of a static stays the same for the whole run, so pointers from separate calls
    // compare equal.
    static char tag;
    return reinterpret_cast<MCLT_client*>(&tag);
}
MCLT_switch* fakeSwitch() {
    static char tag;
    return reinterpret_cast<MCLT_switch*>(&tag);
}

namespace {

void prefFirstInit() { log("pref_first_init"); }
void setPref(ZELT_pref p, bool on) {
    // Indexed by the numeric value of ZELT_pref, so the order must follow the enum and each value
    // passed must lie in 0 to 5.
    static const char* const names[] = {"SecureKernel", "SignedLibOnly", "Prompt",
                                        "Echo",         "WarnChanges",   "IgnoreNoDebug"};
    log(std::string("pref(") + names[static_cast<int>(p)] + (on ? "=1)" : "=0)"));
}
bool secureKernel() { return gSecure; }
void callOnExit() { log("call_on_exit"); }
void setFilepath(const char* dir) { log(std::string("filepath(") + (dir ? dir : "NIL") + ")"); }
void assignPathVars() { log("assign_path_vars"); }
bool readLibpath(std::string& list) {
    // Without a library path the caller's list is left untouched.
    if (!gHasLibpath) return false;
    list = gLibpath;
    return true;
}
void readInitFile(bool system) {
    // Logged before the error is raised, so a failing read still appears in the record.
    log(system ? "sysinit" : "userinit");
    int code = system ? gSysinitError : gUserinitError;
    if (code) ZEL_raise_error(code, "");
}
void readPackageInitFiles() { log("pkginit"); }
void readFile(const char* name) {
    log(std::string("file(") + name + ")");
    int code = gFileIndex < 8 ? gFileErrors[gFileIndex] : 0;
    // Advanced before raising, so a failing file uses up its slot. With gFileErrors = {0, 7} the
    // first file reads quietly and the second raises 7.
    ++gFileIndex;
    if (code) ZEL_raise_error(code, "");
}
void saveDescr() { log("save_descr"); }
void setOutput(MCLT_bytestream*) { log("set_output"); }
void freeUnused() { log("free_unused"); }
void errorhandling(bool reset) {
    // The error code is read before the default handling runs, so the record holds the code as it
    // was on entry.
    log("errorhandling(" + std::to_string(ZEL_error_code()) + ")");
    ZELV_default_services.errorhandling(reset);
}
void* stateSave() {
    log("state_save");
    // The saved state is null; the other state doubles ignore the pointer they get.
    return nullptr;
}
void stateRefresh(void*) { log("state_refresh"); }
void stateErrorReset(void*) { log("state_error_reset"); }
void stateRelease(void*) { log("state_release"); }
bool gcovInit(const char* name) {
    log(std::string("gcov_init(") + name + ")");
    return true;
}
void gcovExit() { log("gcov_exit"); }
void debuggerStep() { log("debugger_step"); }
void debuggerInit2() { log("debugger_init_2"); }
void debuggerInteract() { log("debugger_interact"); }
void histOfProcs(bool on) { log(on ? "hist_on" : "hist_off"); }
void lineInputInit() { log("line_input_init"); }
void initMainParser(bool terminal) { log(terminal ? "parser(T)" : "parser(plain)"); }
bool serverListen(const char* path) {
    log(std::string("server_listen(") + path + ")");
    return gHasClient;
}
MCLT_switch* newSwitch(char mode) {
    log(std::string("new_switch(") + mode + ")");
    return gHasClient ? fakeSwitch() : nullptr;
}
bool switchNewClient(MCLT_switch*) {
    log("new_client");
    return true;
}
void deleteSwitch(MCLT_switch*) { log("delete_switch"); }
void socketHandleEvents(bool wait) { log(wait ? "select(wait)" : "select(nowait)"); }
bool channelExists() { return gChannel; }
int checkChannel() { return gChannelAnswer; }
bool hasMessage() { return gHasMessage; }
bool handleInit() {
    log("handle_init");
    return true;
}
bool handleCommand() {
    // Checked first, so a failing command is neither logged nor taken off gCommandsLeft, and the
    // error comes again on each call until the test clears it.
    if (gCommandError) ZEL_raise_error(gCommandError, "");
    if (gCommandsLeft <= 0) return false;
    --gCommandsLeft;
    log("command");
    // With gCommandsLeft = 3 and gQuitAfterCommands = 1, the first command leaves 2 and goes on;
    // the second leaves 1 and sets the quit status. That command still counts as handled.
    if (gQuitAfterCommands >= 0 && gCommandsLeft <= gQuitAfterCommands) ZELV_env.setStatusQuit();
    return true;
}
bool handleEvent() {
    // A count of 2 gives true, true, then false, which lets a loop that drains events come to an
    // end.
    if (gEventsLeft <= 0) return false;
    --gEventsLeft;
    log("event");
    return true;
}
void removeDead() { log("remove_dead"); }
bool anyClient() { return gAnyClient; }
MCLT_client* actClient() { return gHasClient ? fakeClient() : nullptr; }
// All requested bits must be set: with gFeatures = 5, bits 4 gives true, bits 6 gives false, and
// bits 0 is true for any mask.
bool hasFeature(MCLT_client*, long bits) { return (gFeatures & bits) == bits; }
void activateFirst() { log("activate_first_client"); }
void killCommands(MCLT_client*) { log("kill_commands"); }
bool ackStop(MCLT_client*) {
    log("ack_stop");
    return gAck;
}
void queueQuit(MCLT_client*) { log("queue_quit"); }
void sendOutput(MCLT_client*, const char* type, const char* format, const char* text) {
    log(std::string("send(") + type + "," + format + ")");
    // The text is kept out of the log; a later send overwrites it, so just the last one can be
    // checked.
    gSent = text;
}
long arithStack() { return gArithStack; }

}  // namespace

// Installs every recording double and clears the record and the answers.
void installDoubles() {
    // Answers go back to their defaults here, so a test must set its switches after this call.
    gLog.clear();
    gSecure = false;
    gHasClient = false;
    gAnyClient = false;
    gFeatures = 0;
    gAck = true;
    gEventsLeft = 0;
    gHasMessage = false;
    gChannel = false;
    gChannelAnswer = 0;
    gCommandsLeft = 0;
    gQuitAfterCommands = -1;
    gLibpath.clear();
    gHasLibpath = false;
    gSysinitError = gUserinitError = gCommandError = 0;
    for (int& e : gFileErrors) e = 0;
    gFileIndex = 0;
    gSent.clear();
    gArithStack = 0;

    ZELT_services& s = ZELV_services;
    // The order matters: the defaults overwrite the whole table, so they come first, and the
    // doubles come last so that they replace whatever the two earlier steps put in the same slots.
    // Services without a double keep what those steps gave them.
    s = ZELV_default_services;
    // The modules' own calls upward, as the program installs them.
    ZEL_install_lower_services();
    // This double forwards to ZELV_default_services; going through ZELV_services would call itself
    // without end.
    s.errorhandling = errorhandling;
    s.state_save = stateSave;
    s.state_refresh = stateRefresh;
    s.state_error_reset = stateErrorReset;
    s.state_release = stateRelease;
    s.free_unused = freeUnused;
    s.pref_first_init = prefFirstInit;
    s.set_pref = setPref;
    s.secure_kernel = secureKernel;
    s.call_on_exit = callOnExit;
    s.set_filepath = setFilepath;
    s.assign_path_vars = assignPathVars;
    s.read_libpath = readLibpath;
    s.read_init_file = readInitFile;
    s.read_package_init_files = readPackageInitFiles;
    s.read_file = readFile;
    s.save_descr = saveDescr;
    s.set_output = setOutput;
    s.gcov_init = gcovInit;
    s.gcov_exit = gcovExit;
    s.debugger_step = debuggerStep;
    s.debugger_init_2 = debuggerInit2;
    s.debugger_interact = debuggerInteract;
    s.set_hist_of_procs = histOfProcs;
    s.line_input_init = lineInputInit;
    s.init_main_parser = initMainParser;
    s.server_listen = serverListen;
    s.new_switch = newSwitch;
    s.switch_new_client = switchNewClient;
    s.delete_switch = deleteSwitch;
    s.socket_handle_events = socketHandleEvents;
    s.channel_exists = channelExists;
    s.check_channel = checkChannel;
    s.has_message = hasMessage;
    s.handle_init = handleInit;
    s.handle_command = handleCommand;
    s.handle_event = handleEvent;
    s.remove_dead_clients = removeDead;
    s.any_client = anyClient;
    s.act_client = actClient;
    s.client_has_feature = hasFeature;
    s.activate_first_client = activateFirst;
    s.kill_commands = killCommands;
    s.ack_stop = ackStop;
    s.queue_quit = queueQuit;
    s.send_output = sendOutput;
    s.arith_stack_in_use = arithStack;
}

}  // namespace kxmain
