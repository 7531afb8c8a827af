// Fakes of the platform layer are header-only so far.
