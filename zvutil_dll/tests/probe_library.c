/* Loaded by the library-loading tests. */
int zvutil_probe_missing(void); /* defined nowhere */

int zvutil_probe_answer(void) {
    return 42;
}

/* Never called: with lazy binding its unresolved call does not stop the load. */
int zvutil_probe_unbound(void) {
    return zvutil_probe_missing();
}
