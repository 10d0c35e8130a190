# Copies Scripts/ and Skins/ from SOURCE into DEST, file by file, skipping every file DEST has already:
# what a user edited there stays as it is.
foreach(folder Scripts Skins)
  file(GLOB_RECURSE files RELATIVE ${SOURCE}/${folder} ${SOURCE}/${folder}/*)
  foreach(file IN LISTS files)
    if(NOT EXISTS ${DEST}/${folder}/${file})
      get_filename_component(subdir ${DEST}/${folder}/${file} DIRECTORY)
      file(COPY ${SOURCE}/${folder}/${file} DESTINATION ${subdir})
    endif()
  endforeach()
endforeach()
