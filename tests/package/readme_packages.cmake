# The README's prerequisites line must be the very list CI installs (.ci/packages).
file(READ "${ROOT}/.ci/packages" packages)
string(STRIP "${packages}" packages)
file(READ "${ROOT}/README.md" readme)
string(FIND "${readme}" "sudo apt-get install -y ${packages}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not show the line\n  sudo apt-get install -y ${packages}\n"
                      "that matches .ci/packages")
endif()
