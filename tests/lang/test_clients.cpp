// The client built-ins in a terminal session, whose one client cannot
// take callbacks.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

// The arguments are judged in stages. A wrong count or type is refused as such, while
// new(ClientObject, 7) has the right domain but a number that belongs to no client, so it gets
// past those checks and fails with "No such client". A plain 1 in the same place is merely an
// illegal argument.
TEST(LangClients, ObjectsCallsAndMessages) {
    // The first case leaves the client object in c, and later cases use it, so it must stay first.
    // An accepted clientMessage prints nothing, hence its empty expected text. With can_quit TRUE
    // and can_plot FALSE, both answers of clientFeature are covered; the string matters, as the
    // bare identifier can_plot is refused.
    kxlang::expectAll({
        {"c := clientObject(): c;", "new(ClientObject, 1)"},
        {"domtype(c), ClientObject;", "ClientObject, ClientObject"},
        {"clientObject(All);", "[new(ClientObject, 1)]"},
        {"clientObject(\"unknown\");", "FAIL"},
        {"clientObject(42);", "Error: Illegal argument [clientObject]"},
        {"clientObject(All, 1);", "Error: Wrong number of arguments [clientObject]"},
        {"ClientObject := 1;", "Error: Identifier 'ClientObject' is protected [_assign]"},
        {"clientMessage(c, \"plot_result_file\");",
         "Error: Wrong number of arguments [clientMessage]"},
        {"clientMessage(c, \"other\", \"f\");", "Error: Illegal argument [clientMessage]"},
        {"clientMessage(1, \"plot_result_file\", \"f\");", "Error: Illegal argument [clientMessage]"},
        {"clientMessage(c, \"plot_result_file\", \"f\");", ""},
        {"clientMessage(new(ClientObject, 7), \"plot_result_file\", \"f\");",
         "Error: No such client [clientMessage]"},
        {"clientCall(c);", "Error: Wrong number of arguments [clientCall]"},
        {"clientCall(c, \"f\", 1);", "Error: Function not available for this client [clientCall]"},
        {"clientCall(new(ClientObject, 9), \"f\");", "Error: No such client [clientCall]"},
        {"clientFeature(c, \"can_plot\"), clientFeature(c, \"can_quit\");", "FALSE, TRUE"},
        {"clientFeature(c, \"can_fly\");", "Error: Illegal argument [clientFeature]"},
        {"clientFeature(c, can_plot);", "Error: Illegal argument [clientFeature]"},
        {"clientFeature(c);", "Error: Wrong number of arguments [clientFeature]"},
        {"clientFeature(c, \"can_plot\", 1);", "Error: Wrong number of arguments [clientFeature]"},
        {"clientFeature(new(ClientObject, 9), \"can_plot\");", "Error: No such client [clientFeature]"},
    });
}

}  // namespace
