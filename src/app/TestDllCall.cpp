// The exported test entry point: proves that the program's symbols can be reached from outside.
#include "app/TesmarApp.h"
#include "common/Host.h"

extern "C" __attribute__((visibility("default"))) void* TestDLLCAll(void* pointer) {
    Host().MessageBox("Test DLLCLL success", TheApp().title);
    return pointer;
}
