// The key to the class library's own entries in vcl.h. The program's units
// see only a declaration and cannot make one; the core's sources and the
// tests' access header include this file.
#pragma once

namespace trez {

class CoreKey {};

}  // namespace trez
