// Each instruction family enters its handlers into the opcode table through one function,
// from its own decoding rules.
#pragma once

void RegisterBranches();      // line 6: BRA, BSR, Bcc; line 7: MOVEQ
void RegisterSingleOperand(); // NEGX, CLR, NEG, NOT, TST, TAS, NBCD, EXT, SWAP
void RegisterStatusMoves();   // MOVE from SR, MOVE to CCR, MOVE to SR
void RegisterMovemPea();      // MOVEM, PEA
void RegisterJumps();         // LEA, JMP, JSR, RTS, RTR, RTE
void RegisterControl();       // CHK, TRAP, TRAPV, LINK, UNLK, MOVE USP, RESET, NOP, STOP
void RegisterQuick();         // ADDQ, SUBQ, Scc, DBcc
void RegisterShifts();        // register and memory shifts and rotates
void RegisterImmediate();     // ORI, ANDI, SUBI, ADDI, EORI, CMPI, and to CCR/SR
void RegisterBitOps();        // BTST, BCHG, BCLR, BSET, static and dynamic
void RegisterMovep();         // MOVEP
void RegisterMoves();         // MOVE.B, MOVE.W, MOVE.L, MOVEA
void RegisterLine8();         // OR, DIVU, DIVS, SBCD
void RegisterLine9();         // SUB, SUBA, SUBX
void RegisterLineB();         // CMP, CMPA, CMPM, EOR
void RegisterLineC();         // AND, MULU, MULS, ABCD, EXG
void RegisterLineD();         // ADD, ADDA, ADDX
