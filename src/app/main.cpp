// Entry of the GUI executable mivuno.
#include "app/app_entry.h"

int main(int argc, char** argv) {
    return mivuno::app::runMivuno(argc, argv);
}
