/* A test client built as a "threads" library: when the class Marker loads, it adds the viewer's filter
   of class pattern *DriverProgram and method pattern middle and asks for a snapshot named "mid", as the
   viewer would through the controller. */
#include <string.h>

#include "zvapi.h"

static int32_t dispatch(ZVAPI_Event* event) {
    if (event->id != ZVAPI_EVENT_CLASS_LOAD) return 0;
    const ZVAPI_Class* cls = event->payload.classLoad.klass;
    if (cls == NULL || cls->name == NULL || strcmp(cls->name, "Marker") != 0) return 0;
    AG_Snapshot("mid");
    AG_AddFilter("*DriverProgram", "middle");
    return 0;
}

int Zorvak_Initialize(char** words) {
    (void)words;
    int32_t client = AG_RegisterDll("driver", dispatch);
    if (client >= 0) AG_RegisterEvent(client, ZVAPI_EVENT_CLASS_LOAD, (void*)1);
    return 1;
}
