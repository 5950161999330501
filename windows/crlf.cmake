# Copies a text file with Windows line ends (CR LF), its bytes otherwise
# unchanged.  Run with cmake -P:
#   -DINPUT=FILE -DOUTPUT=FILE
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
