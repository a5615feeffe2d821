// Placeholder until this verb is built.
#include "cli/verbs.h"

#include <cstdio>

namespace mivuno::cli {

int runList(int, char** argv) {
    std::fprintf(stderr, "mivuno-cli %s: not built yet\n", argv[0]);
    return 1;
}

}  // namespace mivuno::cli
