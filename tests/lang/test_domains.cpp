// Domains: identity of a domain across slot writes, elements made before
// and after a write, domains as keys, copies made by newDomain.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangDomains, ElementsStayEqualAcrossSlotWrites) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"D := newDomain(\"D\"): e := new(D, 0): f := new(D, 0): bool(e = f);", "TRUE"},
        {"D::zero := 5: g := new(D, 0): bool(e = g);", "TRUE"},
        {"bool(op(g, 0) = op(e, 0));", "TRUE"},
        // A domain recognises an element of itself stored in one of its slots.
        {"D::zero := new(D, 0): bool(D::zero = new(D, 0)), bool(D::zero = e);", "TRUE, TRUE"},
        {"slot(D, \"v\", 4): bool(e = new(D, 0)), D::v;", "TRUE, 4"},
        {"p := proc() begin D::inner := 1; new(D, 0) end_proc: bool(p() = e), D::inner;",
         "TRUE, 1"},
        // A slot made on demand is a write too.
        {"D::make_slot := (d, n) -> if n = \"lazy\" then 7 else FAIL end_if:", ""},
        {"D::lazy, bool(e = new(D, 0));", "7, TRUE"},
        // Every holder of the domain sees the write.
        {"H := D: H::h := 1: D::h, bool(e = new(H, 0));", "1, TRUE"},
        {"E := newDomain(\"E\", table(\"zero\" = 0)): x := new(E, 1):", ""},
        {"E::one := 1: bool(x = new(E, 1)), E::zero;", "TRUE, 0"},
        {"y := new(DOM_INT, 1): DOM_INT::mark := 1: bool(new(DOM_INT, 1) = y);", "TRUE"},
    });
}

TEST(LangDomains, DomainsAndElementsAsKeys) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"D := newDomain(\"K\"): e := new(D, 0):", ""},
        {"T := table(D = 1, e = 2): D::q := 1: T[D], T[new(D, 0)];", "1, 2"},
        {"s := {e}: D::w := 2: contains(s, new(D, 0));", "TRUE"},
        {"L := [e, D]: D::r := 3: bool(L = [new(D, 0), D]);", "TRUE"},
    });
}

TEST(LangDomains, NewDomainCopiesAreSeparate) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"D := newDomain(\"Src\"): D::a := 1: e := new(D, 0):", ""},
        {"S := newDomain(\"Dst\", D): S::z := 1: D::z, S::z, S::a;", "FAIL, 1, 1"},
        {"bool(e = new(D, 0)), bool(new(S, 0) = e);", "TRUE, FALSE"},
        {"D::z := 3: S::z, D::z, bool(e = new(D, 0));", "1, 3, TRUE"},
    });
}

}  // namespace
