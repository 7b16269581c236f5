#include "undo/restora.h"

int main(int argc, char** argv) {
    return undo::RestoraMain(argc, argv);
}
