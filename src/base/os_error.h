#pragma once
// The system's text for an errno as messages show it: "<strerror> (os error N)".
#include <string>

std::string os_error_text(int err);
