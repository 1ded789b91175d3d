// The application object instance.
#include "app/TesmarApp.h"

CTesmarApp& TheApp() {
    static CTesmarApp app;
    return app;
}
