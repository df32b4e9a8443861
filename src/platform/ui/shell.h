// The shell's open verb.
#pragma once

#include "platform/text.h"

// Opens the address in the user's default handler for it (a web address in the default
// browser). Reports nothing; an address that is no valid URL is not opened.
void shell_open_url(const Text& address);
