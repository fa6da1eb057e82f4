#include "graphics/ZGLGestureRecognizer.h"

void ZGLGestureRecognizer::reset() { m_state = kStatePossible; }
