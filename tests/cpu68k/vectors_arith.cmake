# Vector files of the arith families.
