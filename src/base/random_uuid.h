#pragma once
// Random (version 4) UUIDs in their 36-character lower-case hyphenated form.
#include <string>

std::string random_uuid_v4();
