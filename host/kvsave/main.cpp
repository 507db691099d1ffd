// kvsave SCRIPT -o OUT.pdf [--set NAME=VALUE]... [--quiet] [--trace] [--module PATH]
#include "KvSaveMain.h"

int main(int argc, char** argv) {
    return kvsave::KvSaveMain(argc, argv);
}
