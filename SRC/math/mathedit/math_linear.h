// A formula as one line of kernel-style input text, for plain-text export.
#ifndef KALIX_MATHEDIT_MATH_LINEAR_H
#define KALIX_MATHEDIT_MATH_LINEAR_H

#include <string>

namespace Tark {

class MathNode;

// The formula under node as the kernel would print it linearly ("x^2 + 1",
// "[1, 2]", "f(x)"); templates without a linear form of their own read as
// name(operands). Empty for a null node.
std::string linear_text(MathNode const* node);

}  // namespace Tark

#endif
