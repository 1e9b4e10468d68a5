// The codec linked in: programs that load it on first use define
// cryptoCodec themselves.
#include "mut/mut_crypto.h"

namespace Mut {

CryptoCodec const& cryptoCodec()
{
    return cryptoppCodec();
}

}  // namespace Mut
