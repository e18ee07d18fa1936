/* A minimal analysis client: counts how often each method is entered and, when the program ends,
   prints the five busiest methods on standard error. Build it as one of the three library names the
   agent loads (here libprofiler.so, selected with -zv_function=profile); see README.md, "Writing a
   client".

   Method-entry events arrive on many threads at once, so the counts are atomic; they live in each
   method record's clientData word, which the agent gives to the clients. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "zvapi.h"

#define TOP 5

static int32_t dispatch(ZVAPI_Event* event) {
    if (event->id == ZVAPI_EVENT_METHOD_ENTRY) {
        ZVAPI_Method* method = event->payload.methodEntry.method;
        /* Null until the method's class load was delivered to some client. */
        if (method != NULL) __atomic_add_fetch(&method->clientData, 1, __ATOMIC_RELAXED);
        return 0;
    }
    if (event->id != ZVAPI_EVENT_PROGRAM_EXIT) return 0;

    ZVAPI_Method* top[TOP] = {0};
    /* Another thread may still load classes: the walk holds named lock 0, as the tables ask. */
    UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    for (ZVAPI_Iterator* it = AG_GetMethods(NULL); it != NULL; it = AG_GetMethods(it)) {
        ZVAPI_Method* method = (ZVAPI_Method*)it->item;
        for (int i = 0; i < TOP; i++) {
            if (top[i] == NULL || method->clientData > top[i]->clientData) {
                for (int j = TOP - 1; j > i; j--) top[j] = top[j - 1];
                top[i] = method;
                break;
            }
        }
    }
    UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    fprintf(stderr, "minimal client: busiest methods\n");
    for (int i = 0; i < TOP && top[i] != NULL && top[i]->clientData > 0; i++) {
        /* Class names are internal names with slashes: java/lang/String. */
        fprintf(stderr, "%10lu  %s.%s%s\n", (unsigned long)top[i]->clientData, top[i]->owner->name,
                top[i]->name, top[i]->descriptor);
    }
    return 0;
}

int Zorvak_Initialize(char** words) {
    (void)words; /* option words the agent did not consume; this client has none */
    int32_t client = AG_RegisterDll("minimal", dispatch);
    if (client < 0) return 0;
    /* Any non-null marker registers. Without class loads, method records are never made and every
       entry would carry a null method. */
    AG_RegisterEvent(client, ZVAPI_EVENT_CLASS_LOAD, (void*)1);
    AG_RegisterEvent(client, ZVAPI_EVENT_METHOD_ENTRY, (void*)1);
    AG_RegisterEvent(client, ZVAPI_EVENT_PROGRAM_EXIT, (void*)1);
    return 1;
}
