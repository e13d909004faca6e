#include "ExtTestSupport.h"
