#include "net/HttpServer.h"
