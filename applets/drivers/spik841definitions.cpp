#include "spik841definitions.h"

namespace SpiK841Definitions {

// IRUN is the current of RUN mode and IHOLD that of HOLD mode, as on the KDM20844, whose control
// register 2 is the same.
// clang-format off: one definition item per line
const DefinitionText registers[RegisterCount] = {
        {"REG01K841",
         "@register=REG01K841 @addr=1 @purpose=Config;"
         "StThr[3:0]#Threshold level for stall detection, when 0, stall detection is disabled;"
         "MOTEN#Enables the H bridges (motor activated in RUN or HOLD mode);"
         "NXTP#Push button pin, generating next step in position table;"
         "RHBP#Polarity of RHB pin, which controls RUN/HOLD status, RHBP is 1 inverts logic "
         "polarity of the RHB pin (Hold is NOT(RHB XOR <RHBP>));"
         "DIRP#Polarity of DIR pin, which controls direction status, DIRP is 1 inverts the "
         "logic polarity of the DIR pin);"},
        {"REG02K841",
         "@register=REG02K841 @addr=2 @purpose=Config;"
         "IRUN[3:0]#Current amplitude in RUN mode;"
         "IHOLD[7:4]#Current amplitude in HOLD mode;"},
        {"REG03K841",
         "@register=REG03K841 @addr=3 @purpose=Config;"
         "SM[2:0]#Step mode selection;"
         "SLP#Places device in sleep mode with low current consumption (when 1);"
         "EMC[5:4]#Voltage slope defining bits for motor driver switching;"
         "DIAGEN#Enables automatic diagnostic at rising edge of <MOTEN> bit;"
         "UNUSED;"},
        {"REG04K841",
         "@register=REG04K841 @addr=4 @purpose=Config;"
         "StTo[7:0]#Max difference between two successive full step next pulse periods "
         "(timeout),after this time the BEMF sample is taken to verify stall;"},
        {"REG05K841",
         "@register=REG05K841 @addr=5 @purpose=Status;"
         "@field=HR              @readonly=1   @descr=Hard reset flag, 1 indicates a hard reset "
         "has occurred;"
         "@field=STALL           @readonly=1   @descr=Stall detected by the internal algorithm;"
         "@field=TW              @readonly=1   @descr=Thermal warning;"
         "@field=TSD             @readonly=1   @descr=Thermal shutdown;"
         "@field=OPEN            @readonly=1   @descr=Open Coil X or Y detected (common, set if "
         "at least one of the two specific X or Y open coil bits is set);"
         "@field=SHORT           @readonly=1   @descr=An over current detected (common, set if at "
         "least one of the SHORTij individual bits is set);"
         "@field=SPI             @readonly=1   @descr=SPI error, no multiple of 16 rising clock "
         "edges between falling and rising edge of CSB line;"
         "@field=PAR             @readonly=1   @descr=Parity bit for SR1;"},
        {"REG06K841",
         "@register=REG06K841 @addr=6 @purpose=Status;"
         "@field=MSP[5:0]        @readonly=1   @descr=Translator microstep position;"
         "@field=RHBpin          @readonly=1   @descr=Read out of RHB pin logic status;"
         "@field=PAR             @readonly=1   @descr=Parity bit for SR2;"},
        {"REG07K841",
         "@register=REG07K841 @addr=7 @purpose=Status;"
         "@field=Bemf[4:0]       @readonly=1   @descr=BEMF value measured during zero crossing;"
         "@field=Bemfs           @readonly=1   @descr=BEMF measured voltage has expected polarity "
         "(Yes is 0, No is 1);"
         "@field=DIRpin          @readonly=1   @descr=Read out of DIR pin logic status;"
         "@field=PAR             @readonly=1   @descr=Parity bit for SR3;"},
        {"REG08K841",
         "@register=REG08K841 @addr=8 @purpose=Status;"
         "@field=PWMX[4:0]       @readonly=1   @descr=Actual PWM duty cycle value for coil X;"
         "@field=SignX           @readonly=1   @descr=PWM sign for X coil regulation (0 is "
         "positive, 1 is negative);"
         "@field=T/BX            @readonly=1   @descr=PWM Regulation mode on X coil (Top is 1 or "
         "Bottom is 0 regulation);"
         "@field=PAR             @readonly=1   @descr=Parity bit for SR4;"},
        {"REG09K841",
         "@register=REG09K841 @addr=9 @purpose=Status;"
         "@field=PWMY[4:0]       @readonly=1   @descr=Actual PWM duty cycle value for coil Y;"
         "@field=SignY           @readonly=1   @descr=PWM sign for Y coil regulation (0 is "
         "positive, 1 is negative);"
         "@field=T/BY            @readonly=1   @descr=PWM Regulation mode on Y coil (Top is 1 or "
         "Bottom is 0 regulation);"
         "@field=PAR             @readonly=1   @descr=Parity bit for SR5;"},
        {"REG0AK841",
         "@register=REG0AK841 @addr=10 @purpose=Status;"
         "@field=SHRTXNT         @readonly=1   @descr=Short circuit detected at XN pin towards "
         "supply (Top);"
         "@field=SHRTXPT         @readonly=1   @descr=Short circuit detected at XP pin towards "
         "supply (Top);"
         "@field=SHRTXNB         @readonly=1   @descr=Short circuit detected at XN pin towards "
         "ground (Bottom);"
         "@field=SHRTXPB         @readonly=1   @descr=Short circuit detected at XP pin towards "
         "ground (Bottom);"
         "UNUSED;"
         "UNUSED;"
         "@field=OPENX           @readonly=1   @descr=Open Coil X detected;"
         "@field=PAR             @readonly=1   @descr=Parity bit for SR6;"},
        {"REG0BK841",
         "@register=REG0BK841 @addr=11 @purpose=Status;"
         "@field=SHRTYNT         @readonly=1   @descr=Short circuit detected at YN pin towards "
         "supply (Top);"
         "@field=SHRTYPT         @readonly=1   @descr=Short circuit detected at YP pin towards "
         "supply (Top);"
         "@field=SHRTYNB         @readonly=1   @descr=Short circuit detected at YN pin towards "
         "ground (Bottom);"
         "@field=SHRTYPB         @readonly=1   @descr=Short circuit detected at YP pin towards "
         "ground (Bottom);"
         "UNUSED;"
         "UNUSED;"
         "@field=OPENY           @readonly=1   @descr=Open Coil Y detected;"
         "@field=PAR             @readonly=1   @descr=Parity bit for SR7;"},
};
// clang-format on

const DefinitionText variables[VariableCount] = {
        {"NXTFreqVal", "@variable=NXTFreqVal@value=1000"},
        {"BurstVal", "@variable=BurstVal@value=1@min=1 @max=10000000"},
        {"ERRBext", "@variable=ERRBext"},
        {"NXTPulse", "@variable=NXTPulse"},
};

} // namespace SpiK841Definitions
