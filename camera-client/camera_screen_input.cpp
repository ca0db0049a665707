#include "camera-client/camera_screen_input.h"

CameraScreenInput::~CameraScreenInput() = default;
