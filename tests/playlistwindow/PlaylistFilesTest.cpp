#include "PlaylistWindowFixture.h"
