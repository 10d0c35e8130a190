# Our own targets call qova_warnings(); third-party code is left alone.
function(qova_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
