// Base64 (RFC 4648 section 4: standard alphabet, "=" padding, one line).
#pragma once

#include "platform/text.h"

// The Base64 text of data. When data's length is not a multiple of three, data is extended
// with zero bytes up to the next multiple and keeps that length afterwards; the result is
// the encoding of the bytes as given.
Text base64_encode(Bytes& data);
