# Vector files of the arith families.
list(APPEND M68K_VECTOR_FILES
  OR.b OR.w OR.l DIVU DIVS SBCD
  SUB.b SUB.w SUB.l SUBA.w SUBA.l SUBX.b SUBX.w SUBX.l
  CMP.b CMP.w CMP.l CMPA.w CMPA.l EOR.b EOR.w EOR.l
  ADD.b ADD.w ADD.l ADDA.w ADDA.l AND.b AND.w AND.l MULU MULS ADDX.b ADDX.w ADDX.l ABCD EXG)
