# Third-party libraries (Debian packages, installed by scripts/setup.sh).
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Multimedia Svg Test LinguistTools)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(CURL REQUIRED)

# OpenCV: only the modules we use are installed, so locate them directly.
find_path(KIPLO_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
add_library(kiplo_opencv INTERFACE)
target_include_directories(kiplo_opencv SYSTEM INTERFACE ${KIPLO_OPENCV_INCLUDE})
foreach(mod core imgproc objdetect dnn)
  find_library(KIPLO_OPENCV_${mod} opencv_${mod} REQUIRED)
  target_link_libraries(kiplo_opencv INTERFACE ${KIPLO_OPENCV_${mod}})
endforeach()
add_library(kiplo::opencv ALIAS kiplo_opencv)
# OpenCV's file codecs bring a hundred more shared libraries (GDAL and what it reads), each loaded
# before main: the application writes its files with libjpeg, Qt and its own TIFF writer, and
# only tests that read files back independently link them.
find_library(KIPLO_OPENCV_imgcodecs opencv_imgcodecs REQUIRED)
add_library(kiplo_opencv_imgcodecs INTERFACE)
target_link_libraries(kiplo_opencv_imgcodecs INTERFACE kiplo_opencv ${KIPLO_OPENCV_imgcodecs})
add_library(kiplo::opencv_imgcodecs ALIAS kiplo_opencv_imgcodecs)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswscale libswresample)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
# The local stand-in server of the web services' tests and demos (tools/fake_ai_service).
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

if(KIPLO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KIPLO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
