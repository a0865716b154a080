# libjpeg-turbo (API 62) for the JPEG format class.
find_package(JPEG REQUIRED)
target_link_libraries(imaging PUBLIC JPEG::JPEG)
