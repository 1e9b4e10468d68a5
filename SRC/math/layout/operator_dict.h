// The operator dictionary: operators by text and form, with spacing and flags.
#ifndef KALIX_LAYOUT_OPERATOR_DICT_H
#define KALIX_LAYOUT_OPERATOR_DICT_H

#include "layout/layout_atom.h"

#include <vector>

namespace Tark {

class OperatorDictionary {
public:
    // Starts with the built-in operators.
    OperatorDictionary();
    OperatorDictionary(OperatorDictionary const&) = delete;
    OperatorDictionary& operator=(OperatorDictionary const&) = delete;

    // A copy of the operator for text in form, falling back to the other
    // forms; an unknown text becomes a plain entry first. The caller owns it.
    LayoutOp* get(char const* text, LayoutOp::Form form);
    std::size_t size() const { return mOps.size(); }

private:
    LayoutOp* find(MathString const& s, LayoutOp::Form form) const;

    std::vector<Mut::Ref<LayoutOp>> mOps;
};

}  // namespace Tark

#endif
