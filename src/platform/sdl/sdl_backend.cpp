// The SDL2 backend of the platform layer.
