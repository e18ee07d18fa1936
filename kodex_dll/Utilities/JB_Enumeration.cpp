/*
 * Defines the enumeration base's destructor, which does no work of its own.
 */
#include "JB_Enumeration.h"

JB_Enumeration::~JB_Enumeration() {}
