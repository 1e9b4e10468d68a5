// Set difference against the walk it had before (over every element of the
// subtrahend): random sets of all table shapes give the same elements in
// the same order, the same buckets, the same signature and the same cell.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

#include "store/mam_assoc.h"
#include "store/mmm_memory.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"

#include "doubles_tables.h"

using namespace kxtables;

namespace {


// The difference as it was computed before.
MMMTheader* oldMinus(MMMTheader* a, MMMTheader* b) {
    MMMTheader* own = tableOf(a);
    MMMTheader* work = MMMcopy(own);
    bool deleted = false;
    for (MAMT_iterator it(tableOf(b)); !it.at_end(); it.next()) {
        MMMTheader* found = nullptr;
        if (!MAM_in(work, it.key(), &found)) continue;
        MMMfree(found);
        deleted = MAM_delete(&work, it.key()) || deleted;
    }
    if (!deleted) {
        MMMfree(work);
        return MMMcopy(a);
    }
    MMMTheader* res = MMMcopy(a);
    MMMchange(&res);
    MMMTheader** slot = MMMgetPtrAdr(res, 0);
    MMMfree(*slot);
    *slot = work;
    MSG_sig(res);
    return res;
}

// n distinct values below range, inserted in random order; then a share
// of them deleted in place, which leaves a hashed table sparse.
MMMTheader* randomSet(std::mt19937& rng, size_t n, int32_t range, int sparse,
                      std::ostringstream& log) {
    MMMTheader* s = MSE_new_set();
    std::vector<int32_t> in;
    for (size_t i = 0; i < n; ++i) {
        const int32_t v = static_cast<int32_t>(rng() % static_cast<uint32_t>(range));
        in.push_back(v);
        s = MSE_insert(s, mkDomInt(v));
    }
    log << "{";
    for (int32_t v : in) log << v << ",";
    log << "}";
    if (sparse) {
        log << " deleting";
        for (int32_t v : in) {
            if (rng() % 8 == 0) continue;
            MMMTheader* k = mkDomInt(v);
            if (MAM_delete(MMMgetPtrAdr(s, 0), k)) log << " " << v;
            MMMfree(k);
        }
        MSG_sig(s);
    }
    return s;
}

TEST(SetOrder, DifferenceKeepsResultsAndOrder) {
    setUpStore();
    const size_t used = MMMused_memory();
    std::mt19937 rng(20261216);
    const size_t sizes[] = {0, 1, 3, 16, 17, 40, 185, 186, 300, 2000, 6000};
    for (int round = 0; round < 400; ++round) {
        std::ostringstream log;
        const size_t na = sizes[rng() % (sizeof sizes / sizeof sizes[0])];
        const size_t nb = sizes[rng() % (sizeof sizes / sizeof sizes[0])];
        const int32_t range = 1 + static_cast<int32_t>(rng() % 20000);
        log << "round " << round << " a = ";
        MMMTheader* a = randomSet(rng, na, range, rng() % 4 == 0, log);
        log << "\nb = ";
        MMMTheader* b = randomSet(rng, nb, range, rng() % 4 == 0, log);
        MMMTheader* want = oldMinus(a, b);
        MMMTheader* got = MSE_minus(a, b);
        ASSERT_EQ(got == a, want == a) << log.str();
        ASSERT_EQ(setElements(got), setElements(want)) << log.str();
        ASSERT_EQ(tableOf(got)->getCount(), tableOf(want)->getCount()) << log.str();
        ASSERT_EQ(MAM_mode(tableOf(got)), MAM_mode(tableOf(want))) << log.str();
        ASSERT_EQ(got->getSig(), want->getSig()) << log.str();
        ASSERT_EQ(setElements(a).size(), MAM_count(tableOf(a)) + 0u) << "operand changed\n" << log.str();
        for (MMMTheader* c : {a, b, want, got}) MMMfree(c);
    }
    EXPECT_EQ(MMMused_memory(), used) << "cells leaked";
    tearDownStore();
}

}  // namespace
