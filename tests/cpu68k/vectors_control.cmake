# Vector files of the control families.
