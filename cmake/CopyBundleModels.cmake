# Copies the trained models that scripts/fetch-models.sh put into FROM into the bundle folder TO;
# a file that is not there is left out (the code that needs it falls back and says so).
foreach(name face_detection_back_256x256_barracuda.onnx face_detection_LICENSE.txt selfie_segmentation.tflite
             selfie_segmentation_package.json)
  if(EXISTS "${FROM}/${name}")
    file(COPY_FILE "${FROM}/${name}" "${TO}/${name}" ONLY_IF_DIFFERENT)
  endif()
endforeach()
