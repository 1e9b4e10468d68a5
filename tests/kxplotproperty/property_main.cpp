// The plot UI tests' main.
#include "lumo_test.h"

int main(int argc, char** argv)
{
    return LumoTest::runTests<LumoTest::TestServices>(argc, argv, "kxplotproperty");
}
