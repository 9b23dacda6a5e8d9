/*
 * Gives draw objects a default MoveBy that does nothing; subclasses override it.
 */
#include "CDrawObject.h"

void CDrawObject::MoveBy(int, int) {}
