// SHA-256 (FIPS 180-4) of a byte string, as 64 lowercase hex digits, for
// comparing extracted streams with the golden checksums.
#pragma once

#include <string>

std::string Sha256Hex(const std::string& bytes);
