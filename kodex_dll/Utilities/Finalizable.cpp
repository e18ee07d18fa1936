/*
 * Supplies an empty initialize(), so calling this base version changes nothing.
 */
#include "Finalizable.h"

void Finalizable::initialize() {}
